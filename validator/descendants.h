// What a run of the validator starts does not outlive it: the parent is the
// reaper of every orphan below it (Linux's child subreaper), so that a
// process a module forks, even in a session of its own, stays below the
// validator, which ends every such stray when its children end. The parent
// is also made not dumpable, so that its children, unless they are root,
// cannot read or trace its memory. Elsewhere (Windows) nothing is done.
#pragma once

#include <vector>

namespace validator {

// Makes this process the subreaper of its descendants and not dumpable.
void ContainDescendants();

// Ends (SIGKILL) and reaps every child of this process whose pid is not in
// `keep`, again until none is left, as the orphans of those ended come
// below it; the number ended.
int EndStrays(const std::vector<int>& keep = {});

// For a signal's sender: the child of this process from which `pid`
// descends, `pid` itself when it is a child, or 0 when it does not descend
// from this process (or is gone, or is this process). Safe in a signal
// handler: it reads /proc with the system's calls only.
int ChildLineOf(int pid);

}  // namespace validator
