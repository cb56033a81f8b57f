; Daily file echo report of the example node. Lines beginning with ";" are
; comments of the template; "#" centres a line, "%" aligns it to the right.
#File echo statistics @BEGINDATE - @ENDDATE
#@ID

 Area                      Files  Size, KB    Share
#AREASIZE
 @AREA(24,L) @FILETOTAL(7) @SIZETOTAL(9) @PERC(7)

 Links that sent files
#LINKSIZE
 @LINK(24,L) @FILEIN(7) @SIZEIN(9) @GRAPH(20,L)

 Origins
#ORIGINALLINKFILE
 @LINK(24,L) @FILETOTAL(7) @SIZETOTAL(9)

 Addressed nodes
#EXPLINKSIZE
 @EXPLINK(24,L) @EXPFILE(7) @EXPSIZE(9)

%Total: @TOTALFILES files, @TOTALSIZE
