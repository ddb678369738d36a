// The floor for conv's timings: a program that does nothing, so that what it
// costs is the operating system starting and ending a process built the way
// conv is built.
int main() {}
