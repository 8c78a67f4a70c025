// korva: runs one input deck from the command line (stub until built).
int main() { return 0; }
