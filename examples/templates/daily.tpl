; Daily area report: every file echo that carried files in the period, the
; busiest first. Post it daily with the period -D1/1 (yesterday alone).
; ";" lines are comments; "#" centres a line, "%" aligns it to the right.
#KBSIZE 1024
#REALDOTS 1
#PERCDOTS 1
#File echo areas, @BEGINDATE - @ENDDATE
#@ID

  No Area                      Files    In, KB   Out, KB   Share Size
 --- ------------------------ ------ --------- --------- ------- ------------
#AREASIZE
 @NUMB(3) @AREA(24,L) @FILETOTAL(6) @SIZEIN(9) @SIZEOUT(9) @PERC(7) @GRAPH(12,L)
 --- ------------------------ ------ --------- --------- ------- ------------
 Total@TOTALFILES(30) @SIZETOTALIN(9) @SIZETOTALOUT(9)

 Areas by files: the bar shows the files of each area against the busiest
  No Area                      Files Files
 --- ------------------------ ------ ------------------------------
#AREAFILE
 @NUMB(3) @AREA(24,L) @FILETOTAL(6) @GRAPH(30,L)
