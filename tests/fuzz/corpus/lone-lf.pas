line1
line2
{main}
end.
