"""Helpers the lib23 modules share (not a 2.3 module itself: the import
machinery only serves names listed in its built-in table)."""
from ..types23 import new_module  # noqa: F401 (the lib23 modules' maker)
