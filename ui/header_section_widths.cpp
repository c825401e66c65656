// The widths a view saves for its header's sections, with the last shown width of a hidden one.
#include "ui/header_section_widths.h"

#include <QHeaderView>

namespace {

constexpr char memory_name[] = "akui_section_widths";

// Whether a section that size is stretched over the rest of the view: the stretched last section reaching the
// view's far edge. Stretching never makes a section narrower than its own width, so a last section wider
// than the room left shows its own width.
bool stretched_to_the_edge(const QHeaderView *header, int section, int size)
{
  if ( section < 0 || section != stretched_last_section(header) )
    return false;
  const int length = header->orientation() == Qt::Horizontal ? header->viewport()->width()
                                                             : header->viewport()->height();
  return header->sectionPosition(section) + size == length;
}

// The last width of each section while shown, as a child of the header (it lives and dies with it).
class section_width_memory_t final : public QObject
{
public:
  explicit section_width_memory_t(QHeaderView *header) : QObject(header)
  {
    setObjectName(QString::fromLatin1(memory_name));
    for ( int section = 0; section < header->count(); ++section )
      remember_shown(header, section, header->sectionSize(section));
    // Hiding a section first gives back the stretched last section's own width, then reports 0 once the
    // section is hidden: only widths of shown sections count, and not those the stretch gives.
    connect(header, &QHeaderView::sectionResized, this,
            [this, header](int section, int, int size) { remember_shown(header, section, size); });
  }

  void remember_shown(const QHeaderView *header, int section, int size)
  {
    if ( size > 0 && !header->isSectionHidden(section) && !stretched_to_the_edge(header, section, size) )
      remember(section, size);
  }

  void remember(int section, int32_t width)
  {
    if ( section < 0 )
      return;
    if ( size_t(section) >= widths_.size() )
      widths_.resize(size_t(section) + 1, 0);
    widths_[size_t(section)] = width;
  }

  [[nodiscard]] int32_t width(int section) const
  {
    return section >= 0 && size_t(section) < widths_.size() ? widths_[size_t(section)] : 0;
  }

private:
  std::vector<int32_t> widths_;
};

section_width_memory_t *memory_of(const QHeaderView *header)
{
  return dynamic_cast<section_width_memory_t *>(header->findChild<QObject *>(QString::fromLatin1(memory_name),
                                                                             Qt::FindDirectChildrenOnly));
}

} // namespace

int stretched_last_section(const QHeaderView *header)
{
  if ( header == nullptr || !header->stretchLastSection() )
    return -1;
  for ( int visual = header->count() - 1; visual >= 0; --visual )
    if ( const int section = header->logicalIndex(visual); !header->isSectionHidden(section) )
      return section;
  return -1;
}

void keep_header_section_widths(QHeaderView *header)
{
  if ( header != nullptr && memory_of(header) == nullptr )
    new section_width_memory_t(header);
}

void restore_header_section_widths(QHeaderView *header, const std::vector<int32_t> &saved,
                                   const std::vector<int32_t> &defaults)
{
  if ( header == nullptr )
    return;
  keep_header_section_widths(header);
  section_width_memory_t *memory = memory_of(header);
  const bool use_saved = saved.size() == size_t(header->count());
  for ( int section = 0; section < header->count(); ++section )
  {
    const int32_t fallback = size_t(section) < defaults.size() ? defaults[size_t(section)] : -1;
    int32_t width = use_saved ? saved[size_t(section)] : fallback;
    if ( width == 0 )
      width = fallback >= 1 ? fallback : header->defaultSectionSize();
    if ( width < 1 )
      continue;
    header->resizeSection(section, width);
    // A hidden section takes the size for when it is shown again without reporting a resize.
    memory->remember(section, width);
  }
}

std::vector<int32_t> saved_header_section_widths(const QHeaderView *header)
{
  std::vector<int32_t> widths;
  if ( header == nullptr )
    return widths;
  const section_width_memory_t *memory = memory_of(header);
  for ( int section = 0; section < header->count(); ++section )
  {
    const bool own_width = !header->isSectionHidden(section)
                           && !stretched_to_the_edge(header, section, header->sectionSize(section));
    if ( own_width )
      widths.push_back(header->sectionSize(section));
    else
      widths.push_back(memory != nullptr ? memory->width(section) : 0);
  }
  return widths;
}
