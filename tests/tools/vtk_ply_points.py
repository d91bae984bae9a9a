"""Prints what VTK's PLY reader makes of a file: "points N tcoords C", then one line a point of its
position and, when VTK found texture coordinates (C components), them; exits 1 when VTK read no
points."""
import sys

from vtkmodules.vtkIOPLY import vtkPLYReader

reader = vtkPLYReader()
reader.SetFileName(sys.argv[1])
reader.Update()
data = reader.GetOutput()
if data.GetNumberOfPoints() == 0:
    sys.exit(f"VTK read no points from {sys.argv[1]}")
tcoords = data.GetPointData().GetTCoords()
components = 0 if tcoords is None else tcoords.GetNumberOfComponents()
lines = [f"points {data.GetNumberOfPoints()} tcoords {components}"]
for i in range(data.GetNumberOfPoints()):
    values = list(data.GetPoint(i))
    if tcoords is not None:
        values += tcoords.GetTuple(i)
    lines.append(" ".join(repr(value) for value in values))
print("\n".join(lines))
