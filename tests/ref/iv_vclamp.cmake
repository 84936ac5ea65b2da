ovn_ref_check(iv_vclamp iv_vclamp_ref.py iv_vclamp_ref.h)
