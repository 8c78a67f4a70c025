// A deck read once into the state of a run, with what reading it found, ready to be run.
#include "run/deck_model.h"

#include <string>

namespace korva {

DeckModel read_deck_model(textio::InputSource& deck, std::string_view deck_name) {
  DeckModel m;
  for (std::string line; deck.next_line(line);) m.lines.push_back(line);
  LineSource source(m.lines);
  auto d = std::make_shared<RunState>();
  d->deck_name = deck_name;
  // The page name holds a marker until item 2 has been read, so that only a name that was read
  // reaches the caller.
  d->page_name.assign(72, '\0');
  m.items_1_to_10 = read_deck_items_1_to_10(*d, source, m.trail);
  m.lines_read = source.next();
  m.page_name_read = d->page_name.find('\0') == std::string::npos;
  if (!m.page_name_read) d->page_name = blanks(72);
  if (m.items_1_to_10) m.items_11_12 = read_deck_items_11_12(*d, source, m.trail);
  m.lines_read = source.next();
  // A fault met while reading is in the first item that was not read to its end.
  int item = 1;
  while (item <= 12 && m.trail.item_end(item) > 0) ++item;
  for (Diagnostic& diagnostic : d->status.diagnostics)
    if (diagnostic.item == 0) diagnostic.item = item;
  m.state = std::move(d);
  return m;
}

}  // namespace korva
