// The names of the catalog's files, every one in the current directory: the catalog and
// its volume list, the member index, the work files of the programs that rebuild them, the
// first-letter index, the hard-disk compare's lists and the two comment lists.
#pragma once

namespace zebdex {

// The catalog.
inline constexpr char kCatalogFile[] = "FILCAT.DTA";   // 80-byte records
inline constexpr char kVolumeFile[] = "VOLIST";        // one line per volume read
inline constexpr char kQualifyFile[] = "QUALIFY.DAT";  // names never catalogued
inline constexpr char kIndexFile[] = "SEARCH.PTR";     // first letters and record numbers
inline constexpr char kMemberFile[] = "MEMBERS.DTA";   // archives' members (member_index.h)
inline constexpr char kMemberWork[] = "MEMBERS1.DTA";  // its new form, until it is in place

// The catalog reader's work files.
inline constexpr char kFileList[] = "FILIST";
inline constexpr char kFileList1[] = "FILIST1";
inline constexpr char kFileList2[] = "FILIST2";
inline constexpr char kFileList3[] = "FILIST3";
inline constexpr char kWorkFile[] = "WORKFILE";  // 27-byte records
inline constexpr char kVolumeWork[] = "VOLIST1";

// The catalog sort's work files and the new catalog and index it makes.
inline constexpr char kSortInputFile[] = "FILSORT";
inline constexpr char kSortOutputFile[] = "FILSORT1";
inline constexpr char kNewCatalogFile[] = "FILCAT1.DTA";
inline constexpr char kNewIndexFile[] = "SEARCH1.PTR";

// Delete volumes: the catalog, volume list and index without the deleted volumes, and the
// work files of the volume sort.
inline constexpr char kCatalogCopy[] = "FILCAT.BAK";
inline constexpr char kVolumeCopy[] = "VOLIST.BAK";
inline constexpr char kIndexCopy[] = "SEARCH.BAK";
inline constexpr char kVolumeSortInput[] = "VOLIST.BUP";
inline constexpr char kVolumeSortHeading[] = "VOLIST.TMP";
inline constexpr char kVolumeSortOutput[] = "VOLIST.$$$";
inline constexpr char kVolumeJoinOutput[] = "JUNK";

// The catalog archives' slot list and its work file.
inline constexpr char kSlotFile[] = "ZEBLIB.DAT";
inline constexpr char kSlotWork[] = "ZEBLIB.$$$";

// The hard-disk compare: the list of the hard disk's files, as listed and sorted, the
// names the catalog lacks (48-byte records) and their text form.
inline constexpr char kHardDiskList[] = "HDSORT1";
inline constexpr char kSortedDiskList[] = "HDSORT2.SEQ";
inline constexpr char kNobupFile[] = "NOBUP.DTA";
inline constexpr char kNobupText[] = "NOBUP.DAT";

// The comment lists: the master list, the user's list and the user's comments as saved,
// with the sort's work file and the new user's list.
inline constexpr char kMasterListFile[] = "LISTA.DTA";
inline constexpr char kUserListFile[] = "USER.DTA";
inline constexpr char kUserTextFile[] = "USER.DAT";
inline constexpr char kUserSortedFile[] = "USER1.DAT";
inline constexpr char kNewUserListFile[] = "USER1.DTA";

}  // namespace zebdex
