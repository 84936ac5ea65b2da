ovn_ref_check(abf_expected abf_expected.py abf_expected.inc)
