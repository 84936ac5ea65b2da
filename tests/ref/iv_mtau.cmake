ovn_ref_check(iv_mtau iv_mtau_ref.py iv_mtau_ref.h)
