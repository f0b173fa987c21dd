namespace planted {
int SwitchValue() { return 7; }
}  // namespace planted
