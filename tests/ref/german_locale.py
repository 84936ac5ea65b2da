"""The German environment the decimal-comma checks run under (scripts/deps
generates its locale), and whether this machine has it."""
import locale

GERMAN = "de_DE.UTF-8"


def german_installed():
    try:
        saved = locale.setlocale(locale.LC_NUMERIC)
        locale.setlocale(locale.LC_NUMERIC, GERMAN)
        locale.setlocale(locale.LC_NUMERIC, saved)
        return True
    except locale.Error:
        return False
