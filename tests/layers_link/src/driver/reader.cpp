// The driver reaches up to the device lists for a record: the edge the check must find.
namespace planted {
int FindListedRecord(int id);
int ReadDriverWord(int id) { return FindListedRecord(id) + 1; }
}  // namespace planted
