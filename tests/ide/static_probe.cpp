// A statically linked console program, for the terminal rule: it has no dynamic section.
int main()
{
    return 0;
}
