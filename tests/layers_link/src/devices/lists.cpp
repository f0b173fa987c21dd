// The device lists call down to the driver, as they may.
namespace planted {
int ReadDriverWord(int id);
int FindListedRecord(int id) { return id * 2; }
int ListWithWords(int id) { return ReadDriverWord(id); }
}  // namespace planted
