{This program was edited by Korvane yu yan bian ji qi.}
{head}
program p;
var a: integer;
{main}
begin
  a := 1;
end.
