ovn_ref_check(fir fir_ref.py fir_ref.h)
