ovn_ref_check(mepsc_stats mepsc_stats_ref.py mepsc_stats_ref.h)
