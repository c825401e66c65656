// The widths a view saves for its header's sections, and the way back. Qt reports a hidden section 0 wide;
// saved so, a column hidden at the save would come back invisible after a restart. So the header keeps the
// width each section had when it was last shown, and that width is saved for a hidden section. The last shown
// section of a header that stretches it fills the rest of the view; that width is not its own, so the width
// it had before it was stretched is kept and saved instead (else a column shown again after it would start
// beyond the view's right edge).
#pragma once

#include <cstdint>
#include <vector>

class QHeaderView;

// The logical index of the section the header stretches because it is the last one shown; -1 when the header
// does not stretch its last section or shows none.
[[nodiscard]] int stretched_last_section(const QHeaderView *header);

// Starts keeping, for each section of the header, its width while shown. A second call changes nothing.
void keep_header_section_widths(QHeaderView *header);

// Sizes the header's sections from saved widths and keeps their widths from then on. When `saved` holds one
// width per section it is used, else `defaults` (the model's width of each column). A width of 1 or more is
// applied; 0 (a hidden section saved without its width, or a column without a width) takes the column's
// default width, or the header's default section size when that is not 1 or more; a negative width leaves the
// section as it is.
void restore_header_section_widths(QHeaderView *header, const std::vector<int32_t> &saved,
                                   const std::vector<int32_t> &defaults);

// One width per section, to be saved: a shown section's size, but for the stretched last section the width it
// had before it was stretched; a hidden section's width when it was last shown while kept. 0 where that width
// is not known (which the restore turns into a default width).
[[nodiscard]] std::vector<int32_t> saved_header_section_widths(const QHeaderView *header);
