// The lowest floor the focusline benchmark compares with: a program that does nothing, linked
// statically, so that starting it costs only what starting any process costs.

int main() {
    return 0;
}
