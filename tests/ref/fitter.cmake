ovn_ref_check(fitter fitter_ref.py fitter_ref.h)
