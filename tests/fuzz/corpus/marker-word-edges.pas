a{main}b
x{Main} y
_{main}_
{main}1
