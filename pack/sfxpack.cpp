// sfxpack: packs a product's files into an archive or an installer.
int main() { return 0; }
