ovn_ref_check(savgol savgol_ref.py savgol_ref.h)
