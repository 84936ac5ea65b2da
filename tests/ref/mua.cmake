ovn_ref_check(mua mua_ref.py mua_ref.h)
