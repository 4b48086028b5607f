// Program entry. The application frame is not wired yet: start and exit.
int main() { return 0; }
