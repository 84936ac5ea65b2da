# Acceptance of the exports: ovn-probe writes the spike-time file of a real
# plate list, trace exports of real recordings and the I-V trace list;
# numpy, pandas and openpyxl read them back (exports_check.py; exit 77,
# skipped, when a package is missing).
ovn_probe_check(exports exports_check.py "ref;results")
