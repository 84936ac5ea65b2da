ovn_ref_check(spt spt_ref.py spt_ref.h)
