// A console program that crashes, as a test program would: its test must fail.
int main() {
  *static_cast<int* volatile>(nullptr) = 1;
  return 0;
}
