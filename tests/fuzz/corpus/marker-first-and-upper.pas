{main}
var x;
{MAIN}
begin end.
