nosuch
echo $?
[ a -lt 1 ]
echo $?
read x < in1; echo "$x" > f1
