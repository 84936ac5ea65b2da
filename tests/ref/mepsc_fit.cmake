ovn_ref_check(mepsc_fit mepsc_fit_ref.py mepsc_fit_ref.h)
