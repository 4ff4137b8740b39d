// Certificate-node lists: appending deep copies, freeing, and the finders.
#include "storage/media/cert_node.h"

#include <cstring>
#include <string>

#include "env/alloc.h"
#include "env/result.h"
#include "foundation/text/strings.h"
#include "storage/config/cm_context.h"
#include "storage/config/result_codes.h"
#include "storage/config/text_copy.h"

namespace {

// Keeps linked lists of certificate nodes in which each node owns its five texts but only borrows
// its medium. Appending copies a node completely before linking it, and freeing releases texts and
// nodes together. A head without a subject DN is an empty place: appending fills it and the
// finders step over it. The finders share one loop that checks the key, stores the result and then
// applies their own test, so a null return is explained by the stored code.
T_CONTEXT* owner_of(T_CERTMGR_CONTEXT* cm) { return cm != nullptr ? cm->owner : nullptr; }

bool has_text(const char* text) { return text != nullptr && text[0] != '\0'; }

// The pointers are cleared after the free, so a second call does no harm and the node reads as
// empty again.
void free_texts(T_CONTEXT* ctx, T_CERT_NODE* node) {
  for (char** text :
       {&node->subjectDn, &node->name, &node->caOrg, &node->folder, &node->fileName}) {
    T_Free(ctx, *text);
    *text = nullptr;
  }
}

// Copies the fields of src into dst (texts as new blocks), keeping dst's
// link. False when memory runs out (dst's texts then freed).
bool copy_fields(T_CONTEXT* ctx, const T_CERT_NODE& src, T_CERT_NODE& dst) {
  // The assignment below overwrites the link as well, so it is saved first; a filled head would
  // otherwise lose the rest of its list.
  T_CERT_NODE* next = dst.next;
  dst = src;
  dst.next = next;
  // Src's pointers must be gone from dst before the first copy, or the cleanup after a failure
  // would free src's texts.
  dst.subjectDn = dst.name = dst.caOrg = dst.folder = dst.fileName = nullptr;
  bool ok = true;
  for (auto [from, to] : {std::pair{src.subjectDn, &dst.subjectDn}, std::pair{src.name, &dst.name},
                          std::pair{src.caOrg, &dst.caOrg}, std::pair{src.folder, &dst.folder},
                          std::pair{src.fileName, &dst.fileName}}) {
    // A text missing in src stays null in dst and is not a failure.
    if (from == nullptr) continue;
    *to = TI_CopyText(ctx, from);
    ok = ok && *to != nullptr;
  }
  if (!ok) free_texts(ctx, &dst);
  return ok;
}

// Null equals nothing, not even another null.
bool equal_no_case(const char* a, const char* b) {
  return a != nullptr && b != nullptr && tk::text::upper_ascii(a) == tk::text::upper_ascii(b);
}

// The subject equals dn, or begins with it and goes on with another RDN:
// "CN=KIM,O=A" must not find "CN=KIM,O=AB,C=KR".
bool dn_matches(const char* subject, const char* dn) {
  if (subject == nullptr) return false;
  const std::string s = tk::text::upper_ascii(subject);
  const std::string d = tk::text::upper_ascii(dn);
  // With dn "CN=KIM,O=A" (10 characters), the subject "CN=KIM,O=A,C=KR" has "," at index 10 and
  // matches, while "CN=KIM,O=AB,C=KR" has "B" there and does not. A subject shorter than dn
  // already fails this comparison.
  if (s.compare(0, d.size(), d) != 0) return false;
  return s.size() == d.size() || s[d.size()] == ',';
}

// Runs a finder: 70001 for a null list or empty key, else 0 and the first
// node the predicate accepts (null when none does).
template <class Pred>
T_CERT_NODE* find_node(T_CONTEXT* ctx, const char* key, T_CERT_NODE* list, Pred pred) {
  if (list == nullptr || !has_text(key)) {
    TI_SetResult(ctx, T_ERR_CONFIG_INPUT);
    return nullptr;
  }
  // Stored before the search, so null together with 0 means that nothing matched.
  TI_SetResult(ctx, T_OK);
  for (T_CERT_NODE* node = list; node != nullptr; node = node->next) {
    // The check on the subject DN also lets the predicates use it without a null test of their
    // own.
    if (node->subjectDn != nullptr && pred(*node)) return node;
  }
  return nullptr;
}

}  // namespace

int TI_AppendCertNode(T_CERTMGR_CONTEXT* cm, const T_CERT_NODE* node, T_CERT_NODE** head) {
  if (head == nullptr || node == nullptr || !has_text(node->subjectDn)) return T_ERR_CONFIG_INPUT;
  T_CONTEXT* ctx = owner_of(cm);
  if (*head != nullptr && (*head)->subjectDn == nullptr)
    return copy_fields(ctx, *node, **head) ? T_OK : T_ERR_MEMORY;
  auto* added = static_cast<T_CERT_NODE*>(T_Alloc(ctx, 1, sizeof(T_CERT_NODE)));
  if (added == nullptr) return T_ERR_MEMORY;
  *added = T_CERT_NODE{};
  if (!copy_fields(ctx, *node, *added)) {
    // copy_fields has already freed the texts, so only the block is left. The node is not linked
    // yet, so the list is untouched.
    T_Free(ctx, added);
    return T_ERR_MEMORY;
  }
  // Appending at the end keeps the nodes in the order in which they were found.
  T_CERT_NODE** tail = head;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = added;
  return T_OK;
}

// The head is passed by value, so the caller must clear its own pointer afterwards. The media the
// nodes point to are not freed.
void T_FreeCertList(T_CERTMGR_CONTEXT* cm, T_CERT_NODE* head) {
  T_CONTEXT* ctx = owner_of(cm);
  while (head != nullptr) {
    T_CERT_NODE* next = head->next;
    free_texts(ctx, head);
    T_Free(ctx, head);
    head = next;
  }
}

T_CERT_NODE* T_FindCertNode(T_CONTEXT* ctx, const char* name, const char* validToOrFolder,
                            const char* caOrg, const char* validTo, T_CERT_NODE* list) {
  return find_node(ctx, name, list, [&](const T_CERT_NODE& n) {
    if (n.name == nullptr || std::strcmp(n.name, name) != 0) return false;
    // One argument serves two columns: the node is dropped only when the text equals neither its
    // valid-to text nor its folder.
    if (validToOrFolder != nullptr && std::strcmp(n.validTo, validToOrFolder) != 0 &&
        (n.folder == nullptr || std::strcmp(n.folder, validToOrFolder) != 0))
      return false;
    // A node without a CA organisation is refused even when the caller gives none to compare.
    if (n.caOrg == nullptr) return false;
    if (has_text(caOrg) && !equal_no_case(n.caOrg, caOrg)) return false;
    return !has_text(validTo) || std::strcmp(n.validTo, validTo) == 0;
  });
}

T_CERT_NODE* T_FindCertNodeByDn(T_CONTEXT* ctx, const char* dn, T_CERT_NODE* list) {
  return find_node(ctx, dn, list,
                   [&](const T_CERT_NODE& n) { return dn_matches(n.subjectDn, dn); });
}

T_CERT_NODE* T_FindCertNodeByDnAndFolder(T_CONTEXT* ctx, const char* dn, const char* folder,
                                         T_CERT_NODE* list) {
  // Unlike the search by DN alone, a leading part of the subject is not enough here. A null folder
  // matches no node, and folders are compared with regard to case.
  return find_node(ctx, dn, list, [&](const T_CERT_NODE& n) {
    return equal_no_case(n.subjectDn, dn) && folder != nullptr && n.folder != nullptr &&
           std::strcmp(n.folder, folder) == 0;
  });
}

// Nodes with an empty holder name cannot match, because an empty key is refused before the search.
T_CERT_NODE* T_FindCertNodeByName(T_CONTEXT* ctx, const char* holderName, T_CERT_NODE* list) {
  return find_node(ctx, holderName, list,
                   [&](const T_CERT_NODE& n) { return equal_no_case(n.holderName, holderName); });
}
