"""The statically linked modules of 2.3 that a game's shipped library uses.

One file per module, named as the module (``_sre.py`` serves ``_sre``); each
defines ``make(importer)``, which builds the module object for one pass.
imports23 finds them by name when a 2.3 program first imports one.
"""
