// Leaks one block on purpose: the sanitizer build's leak check must report it.

namespace {
int* volatile kept = nullptr;
}

int main() {
    kept = new int[16];
    kept = nullptr;
    return 0;
}
