ovn_ref_check(iv iv_ref.py iv_ref.h)
