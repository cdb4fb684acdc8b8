// The program each layer check links: it uses nothing, so the link succeeds exactly when every
// object of the library under check finds what it calls in the libraries it may use.
int main() {
    return 0;
}
