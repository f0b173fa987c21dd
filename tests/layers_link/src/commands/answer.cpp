// A command family calls a handler of another family of its layer: the sideways edge.
namespace planted {
int SwitchValue();
int AnswerWithSwitch() { return SwitchValue(); }
}  // namespace planted
