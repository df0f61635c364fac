# package used by the loop_imports corpus program: its own helper must win
# over a top-level module of the same name that is already imported
import helper
where = helper.WHERE
