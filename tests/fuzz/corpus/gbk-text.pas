var s;
{main}
writeln('ÄãºÃ');
