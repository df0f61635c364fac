# Python 2.3 imported site at every start, before Main, and said so on
# standard error when there was none. The game needs nothing done here: its
# modules come from the archives through the engine's own import, so there
# are no site-packages folders or .pth files to add to sys.path and no
# sitecustomize to run.
