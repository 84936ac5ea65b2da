ovn_ref_check(spt spt_ref.py spt_ref.h)
ovn_ref_check(spt_spectrum spt_spectrum_ref.py spt_spectrum_ref.h)
ovn_ref_check(spt_gaps spt_gaps_ref.py spt_gaps_ref.h)
