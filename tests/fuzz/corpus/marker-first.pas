{main}
begin end.