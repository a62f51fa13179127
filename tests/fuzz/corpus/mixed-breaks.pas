a

{main}

