var s: string;
{main}
begin writeln('你好') end.
