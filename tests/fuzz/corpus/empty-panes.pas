{This program was edited by Korvane yu yan bian ji qi.}
{head}

{main}

