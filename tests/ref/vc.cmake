ovn_ref_check(vc vc_ref.py vc_ref.h)
