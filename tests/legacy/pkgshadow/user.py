import helper
where = helper.WHERE
