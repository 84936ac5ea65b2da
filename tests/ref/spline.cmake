ovn_ref_check(spline spline_ref.py spline_ref.h)
