# Acceptance of text files whose last row has no line end: ovn-probe reads
# real ATF recordings, and text tables made from them, without the final
# line end and cut inside the last row; numpy reads the same files
# (unended_rows_check.py; exit 77, skipped, when numpy is missing).
ovn_probe_check(unended_rows unended_rows_check.py "ref;readers")
